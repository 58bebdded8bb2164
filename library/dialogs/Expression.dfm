object ExpressionForm: TExpressionForm
  Left = 300
  Top = 200
  BorderStyle = bsDialog
  Caption = '運算求值'
  ClientHeight = 148
  ClientWidth = 372
  Position = poScreenCenter
  KeyPreview = True
  OnKeyPress = FormKeyPress
  object Label1: TLabel
    Left = 12
    Top = 10
    Width = 48
    Height = 16
    Caption = '運算式'
  end
  object Label2: TLabel
    Left = 12
    Top = 62
    Width = 48
    Height = 16
    Caption = '運算值'
  end
  object Label3: TLabel
    Left = 12
    Top = 82
    Width = 348
    Height = 18
    AutoSize = False
    Caption = ''
  end
  object Edit1: TEdit
    Left = 12
    Top = 28
    Width = 348
    Height = 24
    OnChange = Edit1Change
    OnEnter = Edit1Enter
  end
  object Button4: TButton
    Left = 12
    Top = 110
    Width = 100
    Height = 28
    Caption = '運算求值'
    OnClick = Button4Click
  end
  object Button1: TButton
    Left = 136
    Top = 110
    Width = 100
    Height = 28
    Caption = '確認'
    Default = True
    OnClick = Button1Click
  end
  object Button2: TButton
    Left = 260
    Top = 110
    Width = 100
    Height = 28
    Caption = '取消'
    Cancel = True
    OnClick = Button2Click
  end
end
