object KwLabelAdjForm: TKwLabelAdjForm
  Left = 300
  Top = 200
  BorderStyle = bsDialog
  Caption = '標籤字型位置尺寸調整'
  ClientHeight = 262
  ClientWidth = 452
  Position = poScreenCenter
  KeyPreview = True
  Font.Name = '細明體'
  Font.Height = -15
  Font.Charset = CHINESEBIG5_CHARSET
  OnShow = FormShow
  OnKeyPress = FormKeyPress
  object GroupBox1: TGroupBox
    Left = 8
    Top = 8
    Width = 164
    Height = 206
    Caption = '位置/尺寸'
    object Label1: TLabel
      Left = 12
      Top = 30
      Caption = 'Ｘ軸'
    end
    object Edit4: TEdit
      Left = 60
      Top = 26
      Width = 64
      Height = 24
      OnKeyPress = PositionEditKeyPress
    end
    object UpDown1: TUpDown
      Left = 124
      Top = 26
      Width = 17
      Height = 24
      Associate = Edit4
      Max = 2048
      OnClick = UpDown1Click
    end
    object Label2: TLabel
      Left = 12
      Top = 62
      Caption = 'Ｙ軸'
    end
    object Edit5: TEdit
      Left = 60
      Top = 58
      Width = 64
      Height = 24
      OnKeyPress = PositionEditKeyPress
    end
    object UpDown2: TUpDown
      Left = 124
      Top = 58
      Width = 17
      Height = 24
      Associate = Edit5
      Max = 2048
      OnClick = UpDown2Click
    end
    object Label3: TLabel
      Left = 12
      Top = 94
      Caption = '高度'
    end
    object Edit6: TEdit
      Left = 60
      Top = 90
      Width = 64
      Height = 24
      OnKeyPress = PositionEditKeyPress
    end
    object UpDown3: TUpDown
      Left = 124
      Top = 90
      Width = 17
      Height = 24
      Associate = Edit6
      Max = 2048
      OnClick = UpDown3Click
    end
    object Label4: TLabel
      Left = 12
      Top = 126
      Caption = '寬度'
    end
    object Edit7: TEdit
      Left = 60
      Top = 122
      Width = 64
      Height = 24
      OnKeyPress = PositionEditKeyPress
    end
    object UpDown4: TUpDown
      Left = 124
      Top = 122
      Width = 17
      Height = 24
      Associate = Edit7
      Max = 2048
      OnClick = UpDown4Click
    end
    object CheckBox1: TCheckBox
      Left = 12
      Top = 164
      Width = 140
      Height = 22
      Caption = '自動調整大小'
      OnClick = CheckBox1Click
    end
  end
  object GroupBox2: TGroupBox
    Left = 180
    Top = 8
    Width = 264
    Height = 206
    Caption = '內容/字型/底色/顯示'
    object Edit1: TEdit
      Left = 12
      Top = 26
      Width = 240
      Height = 24
      OnChange = Edit1Change
    end
    object Panel5: TPanel
      Left = 12
      Top = 58
      Width = 40
      Height = 26
      BevelOuter = bvLowered
      Hint = '改變顏色'
      OnDblClick = Panel5DblClick
    end
    object Button4: TButton
      Left = 60
      Top = 58
      Width = 90
      Height = 26
      Caption = '字型變更'
      OnClick = Button4Click
    end
    object CheckBox2: TCheckBox
      Left = 160
      Top = 60
      Width = 90
      Height = 22
      Caption = '透明'
    end
    object ComboBox1: TComboBox
      Left = 12
      Top = 92
      Width = 120
      Height = 24
      Style = csDropDownList
      Items.Strings = (
        '置中'
        '靠左'
        '靠右')
    end
    object GroupBox3: TGroupBox
      Left = 12
      Top = 122
      Width = 240
      Height = 74
      Caption = '範例'
      object Panel6: TPanel
        Left = 8
        Top = 22
        Width = 224
        Height = 42
        BevelOuter = bvLowered
        Caption = '字型範例'
      end
    end
  end
  object Button1: TButton
    Left = 146
    Top = 226
    Width = 90
    Height = 28
    Caption = '確認'
    OnClick = Button1Click
  end
  object Button2: TButton
    Left = 250
    Top = 226
    Width = 90
    Height = 28
    Caption = '套用'
    OnClick = Button2Click
  end
  object Button3: TButton
    Left = 354
    Top = 226
    Width = 90
    Height = 28
    Caption = '取消'
    OnClick = Button3Click
  end
  object ColorDialog1: TColorDialog
  end
  object FontDialog1: TFontDialog
  end
end
