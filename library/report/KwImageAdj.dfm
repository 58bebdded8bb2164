object KwImageAdjForm: TKwImageAdjForm
  Left = 300
  Top = 200
  BorderStyle = bsSingle
  Caption = '位置尺寸調整'
  ClientHeight = 176
  ClientWidth = 314
  Position = poScreenCenter
  KeyPreview = True
  Font.Name = '細明體'
  Font.Height = -15
  Font.Charset = CHINESEBIG5_CHARSET
  OnShow = FormShow
  OnKeyPress = FormKeyPress
  object GroupBox1: TGroupBox
    Left = 4
    Top = 2
    Width = 150
    Height = 134
    Caption = '位置/尺寸'
    object Label1: TLabel
      Left = 10
      Top = 24
      Caption = 'Ｘ軸'
    end
    object Edit4: TEdit
      Left = 56
      Top = 20
      Width = 64
      Height = 24
      OnKeyPress = PositionEditKeyPress
    end
    object UpDown1: TUpDown
      Left = 120
      Top = 20
      Width = 17
      Height = 24
      Associate = Edit4
      Max = 2048
      OnClick = UpDown1Click
    end
    object Label2: TLabel
      Left = 10
      Top = 52
      Caption = 'Ｙ軸'
    end
    object Edit5: TEdit
      Left = 56
      Top = 48
      Width = 64
      Height = 24
      OnKeyPress = PositionEditKeyPress
    end
    object UpDown2: TUpDown
      Left = 120
      Top = 48
      Width = 17
      Height = 24
      Associate = Edit5
      Max = 2048
      OnClick = UpDown2Click
    end
    object Label3: TLabel
      Left = 10
      Top = 80
      Caption = '高度'
    end
    object Edit6: TEdit
      Left = 56
      Top = 76
      Width = 64
      Height = 24
      OnKeyPress = PositionEditKeyPress
    end
    object UpDown3: TUpDown
      Left = 120
      Top = 76
      Width = 17
      Height = 24
      Associate = Edit6
      Max = 2048
      OnClick = UpDown3Click
    end
    object Label4: TLabel
      Left = 10
      Top = 108
      Caption = '寬度'
    end
    object Edit7: TEdit
      Left = 56
      Top = 104
      Width = 64
      Height = 24
      OnKeyPress = PositionEditKeyPress
    end
    object UpDown4: TUpDown
      Left = 120
      Top = 104
      Width = 17
      Height = 24
      Associate = Edit7
      Max = 2048
      OnClick = UpDown4Click
    end
  end
  object GroupBox2: TGroupBox
    Left = 160
    Top = 2
    Width = 150
    Height = 134
    Caption = '顯示'
    object CheckBox1: TCheckBox
      Left = 12
      Top = 22
      Width = 126
      Height = 22
      Caption = '顯示'
    end
    object CheckBox2: TCheckBox
      Left = 12
      Top = 50
      Width = 126
      Height = 22
      Caption = '透明處理'
    end
    object CheckBox3: TCheckBox
      Left = 12
      Top = 78
      Width = 126
      Height = 22
      Caption = '自動延展'
    end
    object CheckBox4: TCheckBox
      Left = 12
      Top = 106
      Width = 126
      Height = 22
      Caption = '置中'
    end
  end
  object Button1: TButton
    Left = 4
    Top = 144
    Width = 58
    Height = 28
    Caption = '確認'
    OnClick = Button1Click
  end
  object Button2: TButton
    Left = 66
    Top = 144
    Width = 58
    Height = 28
    Caption = '套用'
    OnClick = Button2Click
  end
  object Button3: TButton
    Left = 128
    Top = 144
    Width = 58
    Height = 28
    Caption = '讀圖'
    OnClick = Button3Click
  end
  object Button4: TButton
    Left = 190
    Top = 144
    Width = 58
    Height = 28
    Caption = '存檔'
    OnClick = Button4Click
  end
  object Button5: TButton
    Left = 252
    Top = 144
    Width = 58
    Height = 28
    Caption = '取消'
    OnClick = Button5Click
  end
  object OpenPictureDialog1: TOpenPictureDialog
  end
  object SavePictureDialog1: TSavePictureDialog
  end
end
