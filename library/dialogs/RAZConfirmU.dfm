object PAWConfirm: TPAWConfirm
  Left = 300
  Top = 200
  BorderStyle = bsSingle
  Caption = '密碼確認'
  ClientHeight = 134
  ClientWidth = 275
  Position = poScreenCenter
  Font.Name = '細明體'
  Font.Height = -15
  Font.Charset = CHINESEBIG5_CHARSET
  object KwLabel1: TKwLabel
    Left = 15
    Top = 14
    Caption = ''
  end
  object Label1: TLabel
    Left = 8
    Top = 44
    Caption = '密碼'
  end
  object Label2: TLabel
    Left = 8
    Top = 75
    Caption = '密碼確認'
    Visible = False
  end
  object Edit1: TEdit
    Left = 81
    Top = 40
    Width = 185
    Height = 23
    PasswordChar = '*'
    OnKeyPress = Edit1KeyPress
  end
  object Button1: TButton
    Left = 40
    Top = 103
    Width = 75
    Height = 25
    Caption = '確定'
    OnClick = Button1Click
  end
  object Button2: TButton
    Left = 160
    Top = 103
    Width = 75
    Height = 25
    Cancel = True
    Caption = '取消'
    ModalResult = 2
  end
  object Edit2: TEdit
    Left = 81
    Top = 72
    Width = 185
    Height = 23
    PasswordChar = '*'
    Visible = False
    OnKeyPress = Edit2KeyPress
  end
end
